// Feeds arbitrary bytes to the string-table parser, which reads the tables of every bundle a process
// loads: it must answer a table or nothing, without crashing or hanging.

#include "foundation/OSKStringTable.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)OSKStringTable::fromData(input);
    return 0;
}
