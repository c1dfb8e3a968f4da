// fmt's own functions, compiled once for the page. fmt's header-only mode would compile them
// again in every file that formats, which made most of the browser build's time.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {
// The ones fmt's headers declare extern.
template FMT_API auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto thousands_sep_impl<wchar_t>(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;
}  // namespace detail
FMT_END_NAMESPACE
