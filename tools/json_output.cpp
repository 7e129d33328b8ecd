#include "tools/json_output.h"

#include <iostream>

namespace orvane::tool {

void PrintJson(const nlohmann::ordered_json& value, bool oneLine) {
    // Names are bytes of the command line or the file system: what is not UTF-8 is replaced.
    std::cout << value.dump(oneLine ? -1 : 2, ' ', false,
                            nlohmann::ordered_json::error_handler_t::replace)
              << "\n"
              << std::flush;
}

} // namespace orvane::tool
