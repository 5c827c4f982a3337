#pragma once
// The program's own pictures, compiled in from resources/ (drawn by tools/makepictures).
#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon();
QPixmap SplashPicture();          // 498 x 341
QPixmap WelcomeBannerPicture();   // 496 x 74, across the top of the welcome window
QPixmap WelcomeStripPicture();    // 57 x 246, down its left edge
