#include "engine/model/analysis.h"

#include <algorithm>

namespace {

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
  if (a.size() < n || b.size() < n) return a == b;
  return std::equal(a.begin(), a.begin() + count, b.begin());
}


}  // namespace

void Analysis::Reset(int keepSettings) {
  m_windowDependency.clear();
  m_windowConfidence.clear();
  m_statsAll.Reset();
  m_statsLong.Reset();
  m_statsShort.Reset();
  for (auto& record : m_optimData) record.Reset();
#define QVX_AN_TYPE_OF(kind) QVX_AN_TYPE_##kind
#define QVX_AN_RESET_BOTH(kind, name, reset, value, share, saved) \
  if (ResetMode::reset == ResetMode::BOTH) name = QVX_AN_TYPE_OF(kind){value};
  QVX_ANALYSIS_FIELDS(QVX_AN_RESET_BOTH)
#undef QVX_AN_RESET_BOTH
  if (keepSettings) return;
#define QVX_AN_RESET_FULL(kind, name, reset, value, share, saved) \
  if (ResetMode::reset == ResetMode::FULL) name = QVX_AN_TYPE_OF(kind){value};
  QVX_ANALYSIS_FIELDS(QVX_AN_RESET_FULL)
#undef QVX_AN_RESET_FULL
}

Analysis& Analysis::operator=(const Analysis& other) {
  if (this == &other) return *this;
#define QVX_AN_COPY(kind, name, reset, value, share, saved) \
  if (Share::share != Share::NO) name = other.name;
  QVX_ANALYSIS_FIELDS(QVX_AN_COPY)
#undef QVX_AN_COPY
  m_tTestAvailable = other.m_tTestAvailable;
  copyFirst(m_windowDependency, other.m_windowDependency, m_dependencyWindowCount);
  copyFirst(m_windowConfidence, other.m_windowConfidence, m_dependencyWindowCount);
  m_statsAll = other.m_statsAll;
  m_statsLong = other.m_statsLong;
  m_statsShort = other.m_statsShort;
  m_optimData = other.m_optimData;
  return *this;
}

int Analysis::operator==(const Analysis& other) const {
#define QVX_AN_EQUAL(kind, name, reset, value, share, saved) \
  if (Share::share == Share::CC && !(name == other.name)) return 0;
  QVX_ANALYSIS_FIELDS(QVX_AN_EQUAL)
#undef QVX_AN_EQUAL
  if (!sameFirst(m_windowDependency, other.m_windowDependency, m_dependencyWindowCount) ||
      !sameFirst(m_windowConfidence, other.m_windowConfidence, m_dependencyWindowCount))
    return 0;
  if (!(m_statsAll == other.m_statsAll) || !(m_statsLong == other.m_statsLong) ||
      !(m_statsShort == other.m_statsShort))
    return 0;
  for (int i = 0; i < kOptimRecordCount; ++i)
    if (!(m_optimData[i] == other.m_optimData[i])) return 0;
  return 1;
}

void Analysis::Serialize(platform::Archive& ar) {
  (void)ar;
}

void Analysis::CheckLoaded() const {}
void Analysis::ReadForm30000(platform::Archive&, int) {}
void Analysis::ReadForm20000(platform::Archive&) {}
void Analysis::ReadFormOld(platform::Archive&) {}
void Analysis::SerializeOptimPairs(platform::Archive&, int) {}
void Analysis::RunSignificanceTest() {}
