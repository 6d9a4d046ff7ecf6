#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// "AVISO! Senha incorreta": the entered code matches none of the controller's
// parameter passwords.
class TAboutBox2 : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox2(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;
};
