// The C++ library's default handler for an exception nobody catches prints the exception's type with its
// demangler, which brings the demangler and the handler (~46 KB) into the executable. A GUI program has no
// console to print to, so this handler with the library's own name takes its place and only aborts: the
// linker then finds the name here and takes nothing of the library's for it.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

// Named by the library's default terminate handler; link-time optimisation must keep it.
__attribute__((used)) void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
