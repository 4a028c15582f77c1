// Registering the record-file type for a program: the MIME package, the desktop entry
// and the default opener are written once; a second registration writes nothing; a
// user's other default openers are kept; a program path with blanks and quotes stays one
// argument of the Exec line.
#include "ui/file_type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "ui/support/sim_fixture.h"

using kw::ui::RegisterFileType;

namespace {
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class FileTypeTest : public QObject {
  Q_OBJECT
 private:
  QString data_;
  QString config_;

 private slots:
  void init() {
    const QString home =
        QString::fromStdString(kw::test::UiTestHome()) + QTest::currentTestFunction();
    QDir(home).removeRecursively();
    data_ = home + "/data";
    config_ = home + "/config";
    qputenv("XDG_DATA_HOME", data_.toUtf8());
    qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    // The cache tools are not what is tested; without them on PATH nothing is started.
    qputenv("PATH", "/nonexistent");
  }

  void registersOnceAndKeepsOtherOpeners() {
    QDir().mkpath(config_);
    QFile list(config_ + "/mimeapps.list");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/plain=editor.desktop\n");
    list.close();

    const auto first = RegisterFileType("/opt/kw/bin/playfile", "ra2");
    QVERIFY(first.ok);
    QVERIFY(first.changed);
    const QByteArray mime = ReadAll(data_ + "/mime/packages/kwsdk-ra2.xml");
    QVERIFY(mime.contains("type=\"application/x-kwsdk-ra2\""));
    QVERIFY(mime.contains("<glob pattern=\"*.ra2\"/>"));
    const QByteArray entry = ReadAll(data_ + "/applications/playfile.desktop");
    QVERIFY(entry.contains("\nExec=\"/opt/kw/bin/playfile\" %f\n"));
    QVERIFY(entry.contains("\nMimeType=application/x-kwsdk-ra2;\n"));
    const QByteArray defaults = ReadAll(config_ + "/mimeapps.list");
    QVERIFY(defaults.contains("text/plain=editor.desktop"));
    QVERIFY(defaults.contains("application/x-kwsdk-ra2=playfile.desktop"));

    const qint64 stamp =
        QFileInfo(data_ + "/applications/playfile.desktop").lastModified().toMSecsSinceEpoch();
    const auto second = RegisterFileType("/opt/kw/bin/playfile", "ra2");
    QVERIFY(second.ok);
    QVERIFY(!second.changed);
    QCOMPARE(ReadAll(config_ + "/mimeapps.list"), defaults);
    QCOMPARE(QFileInfo(data_ + "/applications/playfile.desktop").lastModified().toMSecsSinceEpoch(),
             stamp);

    // Another program takes the type over.
    const auto other = RegisterFileType("/usr/bin/player2", "ra2");
    QVERIFY(other.ok && other.changed);
    QVERIFY(
        ReadAll(config_ + "/mimeapps.list").contains("application/x-kwsdk-ra2=player2.desktop"));
  }

  void aNewDefaultsListUsesPlainLineEnds() {
    QVERIFY(RegisterFileType("/p/playfile", "ra2").ok);
    QCOMPARE(ReadAll(config_ + "/mimeapps.list"),
             QByteArray("[Default Applications]\napplication/x-kwsdk-ra2=playfile.desktop\n"));
  }

  void aPathWithBlanksAndQuotesStaysOneArgument() {
    QVERIFY(RegisterFileType("/home/a b/\"x\"$/playfile", "ra2").ok);
    QVERIFY(ReadAll(data_ + "/applications/playfile.desktop")
                .contains("\nExec=\"/home/a b/\\\"x\\\"\\$/playfile\" %f\n"));
  }

  // The package installed with playfile says the same as the one a registration writes.
  void theInstalledPackageMatches() {
    QCOMPARE(QString::fromUtf8(ReadAll(KW_SOURCE_DIR "/apps/playfile/kwsdk-ra2.xml")),
             kw::ui::FileTypeMimePackage("ra2"));
  }

  void anUnwritablePlaceIsAFailure() {
    QDir().mkpath(QFileInfo(data_).absolutePath());
    QFile blocker(data_);  // a file where the data folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto r = RegisterFileType("/p/playfile", "ra2");
    QVERIFY(!r.ok);
  }
};

QTEST_GUILESS_MAIN(FileTypeTest)
#include "file_type_test.moc"
