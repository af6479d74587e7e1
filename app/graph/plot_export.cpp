/*
 * Turns stored curves into CSV text and a widget into a PNG, reporting failures as messages. CSV
 * rows gather in a buffer that is written out in chunks, and the target file is replaced only by
 * the final commit.
 */
#include "app/graph/plot_export.h"

#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <charconv>
#include <string>

namespace korvath {
namespace {

inline constexpr std::size_t kCsvChunk = 1 << 20;  // bytes buffered between writes

// The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
// the buffer suffices. The decimal point is a dot in any locale, which keeps commas as separators.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// Names with a comma or a quote are quoted so the columns stay apart.
std::string CsvField(const QString& name) {
  const std::string text = name.toStdString();
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // Inner quotes are doubled: a"b becomes "a""b".
  for (char c : text) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

QString FileError(const QString& path, const QString& reason) {
  // One arg call fills both places, so a %2 inside the path stays as it is.
  return QString("Could not write \"%1\": %2.").arg(path, reason);
}

}  // namespace

QString CurveName(const QStringList& names, std::size_t k) {
  return k < static_cast<std::size_t>(names.size()) ? names[static_cast<qsizetype>(k)]
                                                    : QString("curve %1").arg(k);
}

QString WriteCurvesCsv(const QString& path, const std::vector<PlotCurve>& curves, const QStringList& names) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return FileError(path, file.errorString());
  std::string buffer = "curve,x,y\n";
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const std::string name = CsvField(CurveName(names, k));
    for (const QPointF& p : curves[k].points) {
      buffer += name;
      buffer += ',';
      AppendNumber(buffer, p.x());
      buffer += ',';
      AppendNumber(buffer, p.y());
      buffer += '\n';
      if (buffer.size() >= kCsvChunk) {
        file.write(buffer.data(), static_cast<qint64>(buffer.size()));
        buffer.clear();
      }
    }
  }
  file.write(buffer.data(), static_cast<qint64>(buffer.size()));
  // commit() also fails if an earlier write did, so the writes above need no check of their own.
  if (!file.commit()) return FileError(path, file.errorString());
  return {};
}

QString SaveWidgetPng(QWidget& widget, const QString& path) {
  // Renders the widget as it stands; PlotView::SavePng commits pending points and hides the
  // read-out first.
  const QPixmap picture = widget.grab();
  QImageWriter writer(path, "png");
  if (!writer.write(picture.toImage())) return FileError(path, writer.errorString());
  return {};
}

}  // namespace korvath
