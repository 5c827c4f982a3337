/*
 * Turns confidence text into a number and back through two text helpers.
 */
#include "dialogs/testoptions.h"

#include "dialogs/setupsheetmodel.h"

double ConfidenceFromText(std::string_view text) { return LeadingNumber(text); }

std::string ConfidenceShownText(double confidence) { return FixedText(confidence, 2); }
