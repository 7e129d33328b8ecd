#include "tools/messages.h"

#include <iostream>

namespace orvane::tool {

void Complain(const std::string& text) {
    std::cout.flush(); // what was printed before the message comes before it
    std::cerr << "orvane: " << text << "\n" << std::flush;
}

} // namespace orvane::tool
