#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// One line of a dot-matrix character display. Each character is a cell of
// 6 x 8 dots (5 glyph columns and a blank one); the line has Cols * 6 + 1 dot
// columns. A dot is TamDOT x TamDOT pixels with a one-pixel gap, and the widget
// keeps the fixed size that follows from Cols and TamDOT.
//
// The dots are drawn into a cached image only when the text, a colour or the
// geometry changes; painting just copies that image, so rewriting an unchanged
// text once a second costs nothing.
class TLCD : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Line1Txt READ line1Txt WRITE setLine1Txt)
    Q_PROPERTY(int Cols READ cols WRITE setCols)
    Q_PROPERTY(int TamDOT READ tamDOT WRITE setTamDOT)
    Q_PROPERTY(QColor BackGround READ backGround WRITE setBackGround)
    Q_PROPERTY(QColor PixelOn READ pixelOn WRITE setPixelOn)
    Q_PROPERTY(QColor PixelOff READ pixelOff WRITE setPixelOff)

public:
    static constexpr int minCols = 1;
    static constexpr int maxCols = 40;
    static constexpr int minTamDOT = 1;
    static constexpr int maxTamDOT = 32;

    explicit TLCD(QWidget* parent = nullptr);

    QString line1Txt() const { return text; }
    // The same text again does nothing; another one is drawn at once.
    void setLine1Txt(const QString& value);

    int cols() const { return columns; }
    // Values outside minCols..maxCols are ignored.
    void setCols(int value);

    int tamDOT() const { return dotSize; }
    // Values outside minTamDOT..maxTamDOT are ignored.
    void setTamDOT(int value);

    QColor backGround() const { return background; }
    void setBackGround(const QColor& value);
    QColor pixelOn() const { return onColour; }
    void setPixelOn(const QColor& value);
    QColor pixelOff() const { return offColour; }
    void setPixelOff(const QColor& value);

    // Pixel size of a line of cols characters with dots of dotSize pixels.
    static QSize sizeFor(int cols, int dotSize);
    // Top-left pixel of dot (column, row) of character position 'position'.
    QPoint dotOrigin(int position, int column, int row) const;

    // How many times the dots were drawn into the cache (for tests and benchmarks).
    quint64 renderCount() const { return renders; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderCache();
    void geometryChanged();

    QString text;
    int columns = 20;
    int dotSize = 1;
    QColor background = Qt::black;
    QColor onColour = QColor(0, 255, 255);
    QColor offColour = QColor(0, 43, 43);
    QImage cache;
    quint64 renders = 0;
};
