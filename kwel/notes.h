// The notes arena: memory for strings and records that live for the whole run
// (symbols, fix-ups, string operands, file names). Never freed during the run.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

void* notes_alloc(size_t size);
char* notes_strdup(std::string_view text);

template <typename T>
T* notes_new() {
  static_assert(std::is_trivially_destructible_v<T>);
  return new (notes_alloc(sizeof(T))) T();
}
