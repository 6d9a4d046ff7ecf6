#pragma once
// Contents of the "Cadastro de Geradores" page: a grid of units bound to no
// data and its Editar / OK / Cancela buttons. Nothing in the program selects
// this page.
#include <QWidget>

class QPushButton;
class QTableWidget;

class TGeneratorRegistryPage : public QWidget {
    Q_OBJECT
public:
    explicit TGeneratorRegistryPage(QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    bool gridEditable() const;

signals:
    // Button8 "Cancela": the window hides its parameter page control.
    void hideRequested();

private:
    void Button9Click();
    void Button8Click();

    QTableWidget* m_grid = nullptr;
    QPushButton* m_edit = nullptr;
};
