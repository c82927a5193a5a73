/*
 * Runs one of four byte transforms from an input file to an output file, chosen by the command
 * name: pack, unpack, encipher or decipher. A --key option replaces the program's file key for the
 * two cipher commands.
 */
#include "safety/admin_safety.h"

#include "core/keys.h"
#include "core/filecipher.h"
#include "safety/packedblock.h"

namespace hsb::admin {

int cmdBytes(const Args &a, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(out);
    if (a.positional.size() != 2) {
        err << "usage: hesuibu-admin " << a.command << " IN OUT\n";
        return 1;
    }
    QByteArray in;
    if (!readFile(a.positional[0], in, err))
        return 1;
    const QString key = a.option(QStringLiteral("key"), fileKey());
    std::optional<QByteArray> result;
    // Unpack and decipher can refuse their input and say why; any command other than pack, unpack
    // or encipher runs as decipher.
    if (a.command == QLatin1String("pack")) {
        result = packBlock(in);
    } else if (a.command == QLatin1String("unpack")) {
        result = unpackBlock(in);
        if (!result) {
            err << a.positional[0] << " is not a packed block\n";
            return 1;
        }
    } else if (a.command == QLatin1String("encipher")) {
        result = encipherWhole(in, key);
    } else {
        result = decipherWhole(in, key);
        if (!result) {
            err << a.positional[0] << " does not decipher with this key\n";
            return 1;
        }
    }
    // The output file is written only after the whole transform has produced a result.
    return writeFile(a.positional[1], *result, err) ? 0 : 1;
}

}  // namespace hsb::admin
