#include <QPixmap>
#include <QTest>

// The widgets name their pictures by resource path; a path that does not
// resolve shows an empty button without any error, so each one is checked.
class RuvoPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void EveryPictureLoads_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* name : {"playButton", "pauseButton", "stopButton", "ok", "warning", "folder",
                                 "addButton", "removeButton", "zudezezo"})
            QTest::newRow(name) << QStringLiteral(":/GUI/GUI/%1.png").arg(name);
    }
    void EveryPictureLoads()
    {
        QFETCH(QString, path);
        const QPixmap picture(path);
        QVERIFY2(!picture.isNull(), qPrintable(path));
        QVERIFY(picture.width() >= 32 && picture.height() == picture.width());
    }
};

QTEST_MAIN(RuvoPicturesTest)
#include "RuvoPicturesTest.moc"
