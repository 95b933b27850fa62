#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

class QObject;
class Interlocutor;
struct ErrorSistema;

// The utility component: conversions, text helpers, error reporting, encoding of stored
// credentials and paths.
class ClsUtil {
  public:
    /// Text to number: the leading number of the text after blanks, "." as decimal point
    /// ("," accepted when there is no "."); blank, empty or non-numeric text gives 0.
    /// Result with four decimals, as the 64-bit fixed-point type keeps it (ties to even).
    /// Independent of the locale. A number beyond that type's range raises ErrorSistema 6.
    double ANumero(const QString& texto) const;
    /// Any value as text; null gives the empty text. Numbers in the C locale's shortest form.
    QVariant ATexto(const QVariant& valor) const;
    /// The text with every occurrence of the character (or of the longer text) removed; an
    /// empty character leaves the text as it is.
    QString QuitaCaracter(const QString& texto, const QVariant& caracter) const;
    /// Binds the component to the window: when the window is an Interlocutor, errors are
    /// asked through it. The mode is not used.
    void Inicializa(QObject* ventana, const QVariant& modo);
    /// Shows the error with the procedure's name and returns 3, 4 or 5 (abort, retry,
    /// ignore). With nobody to ask, or on any other answer, it gives 3.
    qint16 ReportaError(const ErrorSistema& error, const QString& procedimiento);
    /// Reversible encoding of a stored user name or password. It only keeps the text from
    /// being read at a glance in the INI file: obfuscation, not secrecy. The result holds
    /// letters, digits and '~' only, so it survives INI lines and the parameter string.
    QString Codifica(const QString& texto) const;
    /// Inverse of Codifica; a text that is not an encoding (a hand-written INI value) is
    /// returned unchanged.
    QString Decodifica(const QString& texto) const;
    /// The path ending in exactly one "/". An empty path is the current directory and
    /// gives "./", so that a file name appended to it stays relative.
    QString AgregaBarra(const QString& ruta) const;

    void FijaInterlocutor(Interlocutor* interlocutor) {
        interlocutor_ = interlocutor;
        interlocutorEsVentana_ = false;
    }
    /// Whoever answers the error question; none once the window that answered is gone.
    Interlocutor* ElInterlocutor() const;
    QObject* Ventana() const { return ventana_; }

  private:
    Interlocutor* interlocutor_ = nullptr;
    bool interlocutorEsVentana_ = false;  // interlocutor_ lives as long as ventana_
    QPointer<QObject> ventana_;
};
