#pragma once
// What the C++ standard library lacks on a toolchain the game is built with.
// libc++ 13, the one of Debian's emscripten, still has coroutines only in
// <experimental/coroutine>; clang accepts its types for C++20 coroutines when
// they are reachable from std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
