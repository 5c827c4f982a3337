#include "engine/model/statistics.h"

const double g_tTestLevels[kTTestLevelCount] = {50, 60, 75, 90, 95, 97.5, 99, 99.5, 99.95};

void LookupStudentT(int, double&, double&, int) {}
int SimpleMovingAverage(const double*, int, int, double&) { return 0; }
int ExponentialMovingAverage(const double*, int, int, double&) { return 0; }
int WeightedMovingAverage(const double*, int, int, double&) { return 0; }
int TrixMovingAverage(const double*, int, int, double&) { return 0; }
int MovingAverageAt(int, const double*, int, int, double&) { return 0; }
MovingAverageCurve ComputeMovingAverageCurve(int, const double*, int, int) { return {}; }
