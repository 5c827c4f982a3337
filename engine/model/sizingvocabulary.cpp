#include "engine/model/analysis.h"

const std::int32_t g_methodListIndex[kSizingMethodCount] = {1, 3, 6, 9, 10, 0, 5, 7, 8,
                                                           11, 12, 13, 14, 15, 2, 4, 16};

std::string Analysis::GetMethodName() const { return {}; }
std::string Analysis::GetMethodShortName() const { return {}; }
std::string Analysis::GetMethodParamName() const { return {}; }
std::vector<std::string> Analysis::GetMethodParamRows(std::uint32_t) const { return {}; }
std::string Analysis::FormatMethodParams(int, double, double, double, std::uint32_t) const {
  return {};
}
void Analysis::SetMethodParams(double, double, double) {}
double Analysis::GetMethodParam() const { return 0; }
void Analysis::SetMethodParam(double) {}
Analysis::MethodListItem Analysis::DescribeMethodListItem(int, int) const { return {}; }
