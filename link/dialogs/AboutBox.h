#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// "Senha de acesso": the parameter password, asked after a parameter block has
// been read. Created once and shown modally as often as needed; answer() holds
// the entered code of the last answer.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The code of the text typed, 0 for read-only access, 0xFFFF when cancelled.
    std::uint16_t answer() const { return lastAnswer; }

    // Escape and the title bar's close button answer as "Cancela" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answerWith(const QString& text);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* Button2 = nullptr;
    std::uint16_t lastAnswer;
};
