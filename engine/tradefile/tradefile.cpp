// What a document knows of its trade file in this session, as the few places outside the reads
// and saves that hand it on or start it afresh see it. The reads and checks are in
// datasourcefile.cpp, the looks and saves in sharedtradefile.cpp.
#include "engine/tradefile/tradefile.h"

void TradeFile::TakeSeenFrom(const TradeFile& other) {
  m_seen = other.m_seen;
  m_openLine = other.m_openLine;
}

void TradeFile::BeginLoad() {
  m_backedUpPath.clear();
  m_seen = platform::FileFingerprint{};
}

void TradeFile::ForgetCopiesBesideForTests() {
  m_editsBeside.clear();
  m_besideCopy = {};
}
