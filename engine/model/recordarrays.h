#pragma once
// Owned arrays of the model records: a count beside each array says how many elements hold
// meaning, and copies and comparisons look at those elements only.
#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
void copyFirst(std::vector<T>& to, const std::vector<T>& from, std::int32_t count) {
  if (count > 0)
    to.assign(from.begin(),
              from.begin() + std::min<std::size_t>(from.size(), static_cast<std::size_t>(count)));
  else
    to.clear();
}

template <class T>
bool sameFirst(const std::vector<T>& a, const std::vector<T>& b, std::int32_t count) {
  if (count <= 0) return true;
  const auto n = static_cast<std::size_t>(count);
  if (a.size() < n || b.size() < n) return a == b;  // an array that breaks its invariant
  return std::equal(a.begin(), a.begin() + count, b.begin());
}
