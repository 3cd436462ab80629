// names.cpp - the quantities' names in five languages (names.h).
#include "names.h"

#include <string>

#include "text.h"

namespace kcli {

// Quantity names in loggers' headers for p, T and rh: English, German,
// French, Italian and Spanish, each name of one quantity only ("HR" and
// "UR", which are also hours and other things, are left to --map).
std::optional<Q> quantity_alias(std::string_view name) {
    std::string low;
    for (char c : trim(name))
        low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    static const char* const p[] = {"pres",
                                    "pressure",
                                    "abs pres",
                                    "abs pressure",
                                    "absolute pressure",
                                    "barometric pressure",
                                    "air pressure",
                                    "druck",
                                    "luftdruck",
                                    "absolutdruck",
                                    "pression",
                                    "pression absolue",
                                    "pression atmosph\xC3\xA9rique",
                                    "pression barom\xC3\xA9trique",
                                    "pressione",
                                    "pressione assoluta",
                                    "pressione atmosferica",
                                    "pressione barometrica",
                                    "presi\xC3\xB3n",
                                    "presion",
                                    "presi\xC3\xB3n absoluta",
                                    "presi\xC3\xB3n atmosf\xC3\xA9rica",
                                    "presi\xC3\xB3n barom\xC3\xA9trica"};
    static const char* const t[] = {"temp",
                                    "temperature",
                                    "temperatur",
                                    "celsius",
                                    "air temp",
                                    "air temperature",
                                    "lufttemperatur",
                                    "temp\xC3\xA9rature",
                                    "temp\xC3\xA9rature de l'air",
                                    "temperatura",
                                    "temperatura dell'aria",
                                    "temperatura del aire"};
    static const char* const rh[] = {"rh",
                                     "humidity",
                                     "relative humidity",
                                     "rel. humidity",
                                     "rel humidity",
                                     "feuchte",
                                     "luftfeuchte",
                                     "luftfeuchtigkeit",
                                     "rel. feuchte",
                                     "relative feuchte",
                                     "rel. luftfeuchte",
                                     "relative luftfeuchte",
                                     "rf",
                                     "r.f.",
                                     "humidit\xC3\xA9",
                                     "humidit\xC3\xA9 relative",
                                     "umidit\xC3\xA0",
                                     "umidita",
                                     "umidit\xC3\xA0 relativa",
                                     "humedad",
                                     "humedad relativa"};
    for (const char* a : p)
        if (low == a) return Q_p;
    for (const char* a : t)
        if (low == a) return Q_T;
    for (const char* a : rh)
        if (low == a) return Q_rh;
    return std::nullopt;
}

}  // namespace kcli
