// blocks.h - the batch's rows computed a block at a time by the library's
// vector kernels (kavlon/batch.hpp), each row the very doubles that the
// export of the job returns for it.  Built where the kernels are (Linux on
// x86-64 and AArch64: KAVLON_TOOL_KERNELS); elsewhere every row is computed
// by the export itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string_view>

#include "quantity.h"

namespace kcli {

// The rows of a block: at most this many.  Their inputs, gathered into
// columns, and their results stay in the first-level cache.
constexpr std::size_t kBlockRows = 256;

// The rows i < n of a block (n <= kBlockRows): in[q] holds the input q of
// each row (n values, or one for every row) for the quantities the export
// takes, in the units the export takes (hPa, C and % for the exports ending
// in "2"); out[0..2] get
// the results as the export writes them (a result that the export leaves
// unwritten stays untouched), status[i] the export's status.
using ComputeBlock = void (*)(std::size_t n, const std::span<const double>* in, double* const* out,
                              std::int32_t* status);

// The block computation of the export of this name, nullptr for an export
// without a kernel (the dry-air viscosities): the batch computes its rows
// one by one through the export (compute.cpp).
ComputeBlock kernel_block(std::string_view export_name);

// Runs f; returns the exception it ended with, nullptr when it returned
// (caught.cpp; without catching in the page's module, compute.cpp).
// The batch reads the rows of a block before it computes and writes them:
// a row that cannot be read is reported after the rows before it are
// written, as when each row was written before the next one was read.
std::exception_ptr run_caught(const std::function<void()>& f);

}  // namespace kcli
