#pragma once
#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Senha de acesso": the communication (remote access) password, asked once per
// connection. answer() holds the entered code of the last answer, or nothing
// when the user chose to close the link.
class TAboutBox1 : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox1(QWidget* parent = nullptr);

    std::optional<std::uint16_t> answer() const { return lastAnswer; }

    // Escape and the title bar's close button answer as "Cancela" does.
    void reject() override;

signals:
    // Emitted each time the dialog is shown: the owner redraws display page 1.
    void redrawDisplayPage1();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answerWith(const QString& text);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* Button2 = nullptr;
    std::optional<std::uint16_t> lastAnswer;
};
