#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "app/render/render_views.h"

namespace {

inline constexpr int kExitUsage = 2;

void Usage(std::FILE* to) {
  std::fputs("Usage: korvath-planner            show the test bench dialog\n"
             "       korvath-planner --render DIR  draw the default tour's three views into DIR/*.png\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  const bool render = argc >= 2 && std::strcmp(argv[1], "--render") == 0;
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if ((render && argc != 3) || (!render && argc > 1)) {
    Usage(stderr);
    return kExitUsage;
  }
  // Rendering needs no display; a platform the user chose is kept. The offscreen platform's
  // uncategorised notes (window hints it ignores, a missing runtime folder) would only bury the
  // paths this mode prints.
  if (render && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("QT_LOGGING_RULES") == nullptr) setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  }

  korvath::CKorvathPlannerApp app(argc, argv);
  if (!render) return app.InitInstance();
  QTextStream out(stdout), err(stderr);
  return korvath::RenderDefaultViews(QString::fromLocal8Bit(argv[2]), out, err);
}
