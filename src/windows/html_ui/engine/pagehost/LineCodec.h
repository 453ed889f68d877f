#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ui::pagehost {

// The page host's wire format: one message per line, fields separated by tabs; inside a field a
// backslash, tab, line feed and carriage return are written \\, \t, \n and \r.
std::string encodeLine(const std::vector<std::string>& fields);
// The fields of one line (without its line feed). Unknown escapes keep the escaped character.
std::vector<std::string> decodeLine(const std::string& line);

std::string toBase64(const void* data, std::size_t size);

}  // namespace ui::pagehost
