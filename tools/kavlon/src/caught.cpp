// caught.cpp - run_caught (blocks.h): a block's rows are read before they
// are written, and a fault in reading one waits until the rows before it
// are written.  Not in the page's module, which catches nowhere in the
// tool's reading and writing (compute.cpp).
#include <exception>
#include <functional>

#include "blocks.h"

namespace kcli {

std::exception_ptr run_caught(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace kcli
