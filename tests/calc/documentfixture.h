#pragma once
// Pieces of the golden document fixtures that both document kinds need: the analysis record is
// tested on its own, so a fixture holds a record of the right length for its version.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/model/analysis.h"
#include "platform/archive.h"

namespace documenttest {

// Bytes of the analysis record at file version v.
inline std::size_t analysisLength(int v) {
  static std::map<int, std::size_t> lengths;
  auto it = lengths.find(v);
  if (it != lengths.end()) return it->second;
  const std::vector<std::uint8_t> zeros(1 << 16, 0);
  auto ar = platform::Archive::forLoading(zeros, v);
  Analysis a;
  a.Serialize(ar);
  return lengths[v] = zeros.size() - ar.remaining();
}

// Where m_mcValid sits in the analysis record, which decides whether curves follow; the same
// in every form from 30000 on.
inline std::size_t mcValidOffset() {
  Analysis a;
  a.Reset(0);
  auto off = platform::Archive::forStoring(35000), on = platform::Archive::forStoring(35000);
  a.Serialize(off);
  a.m_mcValid = 1;
  a.Serialize(on);
  const std::vector<std::uint8_t>&x = off.bytes(), &y = on.bytes();
  std::size_t i = 0;
  while (x[i] == y[i]) ++i;
  return i;
}

}  // namespace documenttest
