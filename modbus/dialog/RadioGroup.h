#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A titled group of radio buttons laid out in columns, read and set by item index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& objectName, const QString& title, const QStringList& items, int columns,
        QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    int count() const;

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* buttons_;
};
