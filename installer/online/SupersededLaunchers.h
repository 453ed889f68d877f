#pragma once

#include <string>

namespace online {

// Whether the launcher copy `name` ("quill.exe", "quillw.exe" or "quillws.exe") that an older runtime
// put into a system folder, of file version major.minor.build, is one that newer runtimes no longer
// want there: 8u20 and later for quill/quillw, 11u20 and later for quillws.
bool isSupersededLauncher(const std::string& name, int major, int build);

}  // namespace online
