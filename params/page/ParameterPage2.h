#pragma once
// The second parameter page ("Parâmetros 2"): two command buttons and two
// panels that nothing makes visible and that have no behaviour of their own.
#include <QWidget>

class TParameterPage2 : public QWidget {
    Q_OBJECT
public:
    explicit TParameterPage2(QWidget* parent = nullptr);
};
