/*
 * Builds the name in one pass, writing a separator only once another kept character follows.
 */
#include "support/case_name.h"

#include <cctype>

namespace orvane::test {

std::string CaseName(std::string_view label) {
    std::string name;
    bool gap = false;
    for (const char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            // Runs at either end therefore vanish: "(8 bits)" gives "8_bits".
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace orvane::test
