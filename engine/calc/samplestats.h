#pragma once
// Mean and sample standard deviation of n values, summed in index order; 0 for too few values.
double Mean(const double* values, int n);
double StandardDeviation(const double* values, int n);
// StandardDeviation about a mean worked out as Mean does: one walk instead of two.
double DeviationAbout(const double* values, int n, double mean);
