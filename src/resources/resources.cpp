// Static libraries drop unreferenced resource objects; the program calls this once.
#include <QtCore/QtGlobal>
#include <QtCore/QDir>

void zzInitResources()
{
}
