#pragma once
// A question put to the sizing formulas: how many units the position at `position` gets, at
// `equity`, under the method's parameters, with or without the rules. The answer is the size
// before truncation (the caller truncates toward zero).

// What is asked. The fixed-until level the sizing steps (levelReached) and the missing-data
// code it answers (a MissingDataCode) travel beside the question, as the caller keeps them.
struct SizingQuestion {
  int position = 0;
  int lastExitPosition = 0;  // the last position closed: the rules look back from it
  int method = 0;            // read by CalcPositionSize; the templates take it when compiling
  double unitRisk = 0;
  double equity = 0;
  bool equityCurveRule = false;
  bool dependencyRule = false;
  int notSized = 0;  // the parameters leave the trade unsized
  double p1 = 0, p2 = 0, p3 = 0;
  double startingEquity = 0;
  // Beyond the order (the next trade): its converted entry price and ATR.
  double nextEntryPrice = 0;
  double nextAtr = 0;
};
