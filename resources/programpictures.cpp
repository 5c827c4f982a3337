#include "resources/programpictures.h"

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/qvx-%1.png").arg(size), QSize(size, size));
  return icon;
}

QPixmap SplashPicture() { return QPixmap(QStringLiteral(":/pictures/splash.png")); }

QPixmap WelcomeBannerPicture() { return QPixmap(QStringLiteral(":/pictures/welcome_banner.png")); }

QPixmap WelcomeStripPicture() { return QPixmap(QStringLiteral(":/pictures/welcome_strip.png")); }
