/*
 * Turns the outcome of opening or saving a scan into the French sentences the main form shows. The
 * functions keep no state and do no file access: each builds a new string from its arguments, so
 * the caller decides when to show it. A refusal is composed in two steps, the reader's status
 * first and then, for a file that did not open, the errno value put into words. Opening texts
 * shorten the path to its last element, while saving texts give it whole.
 */
#include "vanmoro/forms/StatusTexts.h"

#include <cerrno>
#include <cstring>

namespace vanmoro {

namespace {

std::string BaseName(const std::string& path)
{
    // Only '/' separates folders: "/data/scan.000" gives slash = 5 and returns "scan.000". A path
    // without one comes back whole, and one ending in '/' gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The reader's reasons, in French.
const char* Reason(afm::ReadStatus why)
{
    // The phrases carry no capital or full stop because RefusedText sets them inside its sentence.
    // An accent followed by a letter from a to f is written in octal, as in "donn\351es", since a
    // \x escape would take that letter as another hex digit.
    switch (why) {
    case afm::ReadStatus::Ok: return "aucune erreur";
    case afm::ReadStatus::CannotOpen: return "le fichier ne s'ouvre pas";
    case afm::ReadStatus::NotAFile: return "ce n'est pas un fichier ordinaire";
    case afm::ReadStatus::NoWidth: return "l'en-t\xEAte n'a pas de ligne \\Valid data len X:";
    case afm::ReadStatus::NoHeight: return "l'en-t\xEAte n'a pas de ligne \\Valid data len Y:";
    case afm::ReadStatus::BadSize: return "la taille d'image de l'en-t\xEAte n'est pas positive";
    case afm::ReadStatus::BadOffset: return "le d\351but des donn\351es (\\Data offset:) tombe hors du fichier";
    case afm::ReadStatus::TooLarge: return "la taille d'image de l'en-t\xEAte est trop grande";
    case afm::ReadStatus::Truncated: return "le fichier s'arr\xEAte avant la derni\xE8re ligne de points";
    case afm::ReadStatus::UnsupportedSampleSize: return "ses points ne font pas 2 octets (\\Bytes/pixel:)";
    case afm::ReadStatus::OutOfMemory: return "la m\xE9moire manque pour cette image";
    case afm::ReadStatus::ReadError: return "le fichier n'a pas pu \xEAtre lu";
    // A status without its own case also ends here, so a newly added one is reported this way
    // until it gets a phrase.
    default: return "ce n'est pas une image AFM";
    }
}

// The system's reasons a file does not open, in French; the system's own
// text, after its number, for the rare others.
std::string SystemReason(int error)
{
    switch (error) {
    case ENOENT: return "aucun fichier ou dossier de ce nom";
    case EACCES: return "permission refus\351e";
    case EPERM: return "op\xE9ration non permise";
    case ENOTDIR: return "un \xE9l\xE9ment du chemin n'est pas un dossier";
    case EISDIR: return "c'est un dossier";
    case ELOOP: return "trop de liens symboliques";
    case ENAMETOOLONG: return "nom de fichier trop long";
    case EMFILE: return "trop de fichiers ouverts";
    case ENFILE: return "trop de fichiers ouverts dans le syst\xE8me";
    case ENOMEM: return "m\xE9moire insuffisante";
    case EIO: return "erreur d'entr\351e-sortie";
    case ENXIO: return "p\xE9riph\xE9rique inexistant";
    case EOVERFLOW: return "fichier trop grand";
    default: return "erreur du syst\xE8me " + std::to_string(error) + " : " + std::strerror(error);
    }
}

}  // namespace

std::string OpenedText(const std::string& path, unsigned width, unsigned height)
{
    return BaseName(path) + " : image de " + std::to_string(width) + " x " + std::to_string(height) + " points";
}

std::string RefusedText(const std::string& path, afm::ReadStatus why, int systemError)
{
    std::string reason = Reason(why);
    // A systemError of 0 must not reach SystemReason, whose default would print it as error 0.
    // With other statuses the value is ignored.
    if (why == afm::ReadStatus::CannotOpen && systemError != 0)
        reason += " (" + SystemReason(systemError) + ")";
    return "Fichier refus\xE9 (" + BaseName(path) + ") : " + reason + ".";
}

std::string SavedText(const std::string& path, unsigned clipped)
{
    std::string text = "Enregistr\xE9 : " + path;
    // With clipped = 0 the sentence ends at the path.
    if (clipped > 0)
        text += " (" + std::to_string(clipped) + " hauteurs ramen\351es dans la plage de 16 bits)";
    return text;
}

std::string NotSavedText(const std::string& path, const std::string& reason)
{
    return "Enregistrement impossible (" + path + ") : " + reason + ".";
}

std::string ReplaceQuestionText(const std::string& path)
{
    return path + " existe d\xE9j\xE0.\nVoulez-vous le remplacer ?";
}

std::string NotReplacedText(const std::string& path)
{
    return "Rien n'a \xE9t\xE9 enregistr\xE9 : " + path + " est gard\xE9 tel quel.";
}

std::string OpenedFileRefusedText(const std::string& path)
{
    return "Enregistrement refus\xE9 (" + path +
           ") : ce fichier a \xE9t\xE9 ouvert ici, ses donn\351es seraient perdues. Choisissez un autre nom.";
}

}  // namespace vanmoro
