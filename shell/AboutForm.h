#pragma once
// The About box: the program's picture, its name and version, the strength of
// the cipher of encrypted documents, and the acknowledgements.
#include "foundation/BaseForm.h"

#include <string>

class QLabel;
class QPushButton;

namespace qv {

// The text of the About box: name, version, cipher strength, acknowledgements.
std::string AboutText();
// The program's version as "major.minor.release.build".
std::string ProgramVersionText();

class TAboutForm : public TFormEx {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* Owner = nullptr);
    QLabel* Lbl;
    QPushButton* OkBtn;

    void reject() override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FPicture;
};

} // namespace qv
