#pragma once
// The visual styles 300 to 308: one widget style with a palette per style. An id outside the
// range keeps the current colours.
void ApplyApplicationLook(int id);
