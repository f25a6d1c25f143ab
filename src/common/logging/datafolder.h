#pragma once
// The per-user folder that receives both programs' log and error files.
#include <QString>

namespace ruvo {

// $HOME/Varnok_Data, created when missing; the program's folder when HOME is unset
// or empty.
QString dataFolder(const QString& programDir);

// Empty when the log files can be written in `folder`; otherwise one sentence
// that names the folder and says that errors reach no log file.
QString dataFolderProblem(const QString& folder);

} // namespace ruvo
