#pragma once
// The equity-curve crossover and trade-dependency rule settings as one value each, taken from
// any record that stores them under the shared field names (Analysis, OptimData, PortOptData),
// so that the rule sentences describe current settings and recorded ones alike.
#include <cstdint>

#include "engine/model/optimdata.h"

struct EquityCurveRuleSettings {
#define QVX_RULES_DECLARE(type, name, value) type name = value;
  QVX_CURVE_RULE_FIELDS(QVX_RULES_DECLARE)

  template <class Record>
  static EquityCurveRuleSettings Of(const Record& r) {
    EquityCurveRuleSettings s;
#define QVX_RULES_COPY(type, name, value) s.name = r.name;
    QVX_CURVE_RULE_FIELDS(QVX_RULES_COPY)
    return s;
  }
};

// m_winRule is the first rule code, m_lossRule the second; the rest are their parameters.
struct DependencyRuleSettings {
  QVX_DEPENDENCY_RULE_FIELDS(QVX_RULES_DECLARE)

  template <class Record>
  static DependencyRuleSettings Of(const Record& r) {
    DependencyRuleSettings s;
    QVX_DEPENDENCY_RULE_FIELDS(QVX_RULES_COPY)
    return s;
  }
};
#undef QVX_RULES_COPY
#undef QVX_RULES_DECLARE
