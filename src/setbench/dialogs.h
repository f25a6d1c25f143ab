#pragma once
// Setbench's message and question boxes go through replaceable functions, so
// that window tests answer them without a person and without blocking.
#include <QString>

#include <functional>

class QWidget;

namespace ruvo::setbench {

// The program's name, also the caption of its warnings about what was typed.
inline const QString kApplicationName = QStringLiteral("Ruvo-TCP CONFIG");

enum class BoxIcon { None, Information, Warning, Error };

using MessageFunction = std::function<void(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon)>;
// True for Yes.
using QuestionFunction = std::function<bool(QWidget* parent, const QString& text, const QString& caption)>;

// Empty: a real QMessageBox.
void setMessageFunction(MessageFunction f);
void setQuestionFunction(QuestionFunction f);

void showMessage(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon);
// A warning box with the buttons Yes and No.
bool askYesNo(QWidget* parent, const QString& text, const QString& caption);

} // namespace ruvo::setbench
