#pragma once
// The normal distribution the runs test reads its confidence from.

// Standard normal cumulative distribution (Abramowitz and Stegun 26.2.17; absolute error below
// 3e-7 everywhere).
double NormalCdf(double x);
