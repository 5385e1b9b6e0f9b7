// The overloads of a std::visit, each case its own lambda: a Command visited
// with one case per alternative, so that a missing case does not compile.
#ifndef KOVD_OVERLOADED_H
#define KOVD_OVERLOADED_H

namespace kovd {

template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace kovd

#endif
