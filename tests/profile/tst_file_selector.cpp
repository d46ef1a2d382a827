// The file-selection plug-in as the document editor reaches it: the headless setting answers the named file
// or a cancelled choice, the editor's request carries the "Images" group, and each of its formats is read.
#include <QImageReader>
#include <QTest>

#include <QCoro/QCoroTask>

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"
#include "pelwick_plugins/plugins.h"
#include "platform/file_picker.h"

using namespace darnovi;

class TestFileSelector : public QObject {
    Q_OBJECT

private slots:
    void headlessSettingNamesTheAnswer_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<std::optional<QString>>("picked");
        QTest::newRow("a file") << "/tmp/passport scan.png"
                                << std::optional<QString>("/tmp/passport scan.png");
        QTest::newRow("cancelled") << "" << std::optional<QString>();
    }
    void headlessSettingNamesTheAnswer() {
        QFETCH(QString, setting);
        QFETCH(std::optional<QString>, picked);
        qputenv("PELWICK_FILE_SELECTOR_RESULT", setting.toUtf8());
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        pelwick::PluginRegistrar registrar(messenger, "FileSelectorPlugin");
        FileSelectorPluginRegisterWithRegistrar(&registrar);
        QCOMPARE(QCoro::waitFor(pickImageFile(&messenger)), picked);
        qunsetenv("PELWICK_FILE_SELECTOR_RESULT");
    }

    void editorAsksForImages() {
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        QVariant asked;
        messenger.setMethodHandler(QString::fromLatin1(pelwick::channels::kFileSelector),
                                   [&](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                                       asked = call.arguments;
                                       r.success(QVariant());
                                   });
        QCOMPARE(QCoro::waitFor(pickImageFile(&messenger)), std::optional<QString>());
        const QVariantMap group = asked.toMap().value("acceptedTypeGroups").toList().value(0).toMap();
        QCOMPARE(group.value("label").toString(), QStringLiteral("Images"));
        QCOMPARE(group.value("extensions").toStringList(),
                 (QStringList{"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"}));
    }

    // Every extension offered names a format this build reads (Qt's image plug-ins; an APNG is read as the
    // PNG it starts with): no picture the dialog lists is refused as unreadable once chosen.
    void everyOfferedFormatIsRead() {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        QStringList unread;
        for (const QString& extension : imageExtensions()) {
            const QString format = extension == QLatin1String("apng") ? QStringLiteral("png") : extension;
            if (!formats.contains(format.toLatin1())) unread << extension;
        }
        QVERIFY2(unread.isEmpty(), qPrintable("not read: " + unread.join(", ")));
    }

    void noSelectorMeansNoFile() {
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        QCOMPARE(QCoro::waitFor(pickImageFile(&messenger)), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestFileSelector)
#include "tst_file_selector.moc"
