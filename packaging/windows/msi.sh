#!/usr/bin/env bash
# Builds the Windows installer from the folder of the 64-bit download (what
# the zip holds), with wixl (Debian's msitools):
#   - a per-machine install of every file into "Program Files\Sarvo";
#   - a Start-menu shortcut "SarvoGUI" with the program's icon;
#   - an entry in "Apps & features" (name, version, publisher, icon, size)
#     that uninstalls it;
#   - Sarvo.exe, SarvoGUI.exe and SarvoInfo.exe registered under "App Paths", so that the
#     Run dialog, `start Sarvo` in a Command Prompt and PowerShell's
#     Start-Process find them by name. The install folder is not put on the
#     PATH: wixl has no Environment element, and a registry value of its own
#     would replace the whole PATH instead of adding to it;
#   - a major upgrade: installing it removes an older version first, and a
#     newer version installed refuses the older installer.
#
#   packaging/windows/msi.sh FOLDER VERSION OUTPUT.msi
#
# The same folder, version and SOURCE_DATE_EPOCH give the same bytes: every
# GUID but the upgrade code (which stays the same for all versions) is
# derived from the version and the file's place, and wixl dates the package
# and its cabinet by SOURCE_DATE_EPOCH and the files' times.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

[ $# -eq 3 ] || die "usage: msi.sh FOLDER VERSION OUTPUT.msi"
folder="$(cd "$1" && pwd)"
version="$2"
output="$3"
command -v wixl >/dev/null || die "wixl is missing: bash scripts/install-deps.sh"
[ -f "$folder/SarvoGUI.exe" ] && [ -f "$folder/Sarvo.exe" ] && [ -f "$folder/SarvoInfo.exe" ] \
  || die "$folder holds no SarvoGUI.exe, Sarvo.exe and SarvoInfo.exe"
SOURCE_DATE_EPOCH="$(source_date)"
export SOURCE_DATE_EPOCH

# wixl takes sources relative to the descriptor's folder.
work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-msi.XXXXXX")"
trap 'rm -rf "$work"' EXIT
ln -s "$folder" "$work/files"
cp "$repo/gui/resources/icons/sarvogui.ico" "$work/SarvoGUI.ico"
touch -d "@$SOURCE_DATE_EPOCH" "$work/SarvoGUI.ico"
wxs="$work/sarvo.wxs"
(cd "$work" && python3 - files "$version" SarvoGUI.ico) >"$wxs" <<'PY'
import os, sys, uuid
from xml.sax.saxutils import quoteattr as q

folder, version, icon = sys.argv[1:4]
# Stays the same for every version: Windows Installer finds older versions by it.
UPGRADE_CODE = "5E0C5F7A-3B8D-4C2E-9A61-2F4B7D1C8E35"
space = uuid.UUID(UPGRADE_CODE)
def guid(*parts):
    return str(uuid.uuid5(space, "/".join(parts))).upper()

out = []
def w(line): out.append(line)
ids = {}
def ident(kind, rel):
    # Windows Installer identifiers: letters, digits, underscores, dots; unique.
    base = kind + "_" + "".join(c if c.isalnum() else "_" for c in rel)
    name, n = base[:60], 1
    while name in ids.values():
        n += 1
        name = f"{base[:56]}_{n}"
    ids[(kind, rel)] = name
    return name

w('<?xml version="1.0" encoding="utf-8"?>')
w('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
w(f'  <Product Id="{guid("product", version)}" Name="Sarvo" Version={q(version)} Language="1033"')
w(f'           Manufacturer="Sarvo maintainers" UpgradeCode="{UPGRADE_CODE}">')
w(f'    <Package Id="{guid("package", version)}" Description="Sarvo {version} for Windows (64-bit)"')
w('             Manufacturer="Sarvo maintainers" InstallerVersion="500" Compressed="yes"')
w('             InstallScope="perMachine"/>')
w('    <MajorUpgrade DowngradeErrorMessage="A newer version of Sarvo is already installed."/>')
w('    <Media Id="1" Cabinet="sarvo.cab" EmbedCab="yes"/>')
# The uninstall entry's size in KB (ARPSIZE) of the installed files.
installed_kb = (sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs) + 1023) // 1024
w(f'    <Icon Id="SarvoGUI.ico" SourceFile={q(icon)}/>')
w('    <Property Id="ARPPRODUCTICON" Value="SarvoGUI.ico"/>')
w(f'    <Property Id="ARPSIZE" Value="{installed_kb}"/>')
w('    <Property Id="ARPNOMODIFY" Value="1"/>')
w('    <Property Id="ARPNOREPAIR" Value="1"/>')
w('    <Directory Id="TARGETDIR" Name="SourceDir">')
w('      <Directory Id="ProgramFiles64Folder">')
w('        <Directory Id="INSTALLDIR" Name="Sarvo">')

components = []
def walk(path, rel, indent):
    for name in sorted(os.listdir(path)):
        full, sub = os.path.join(path, name), (rel + "/" + name).lstrip("/")
        if os.path.isdir(full):
            w(f'{indent}<Directory Id="{ident("dir", sub)}" Name={q(name)}>')
            walk(full, sub, indent + "  ")
            w(f'{indent}</Directory>')
        else:
            cid = ident("cmp", sub)
            components.append(cid)
            w(f'{indent}<Component Id="{cid}" Guid="{guid("file", sub)}" Win64="yes">')
            w(f'{indent}  <File Id="{ident("file", sub)}" Name={q(name)} Source={q(full)} KeyPath="yes"/>')
            w(f'{indent}</Component>')
walk(folder, "", "          ")

# The programs by name ("App Paths") and the shortcut, each component with a
# registry value as its key path.
for program in ("Sarvo.exe", "SarvoGUI.exe", "SarvoInfo.exe"):
    cid = ident("cmp_apppath", program)
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program
    w(f'          <Component Id="{cid}" Guid="{guid("apppath", program)}" Win64="yes">')
    w(f'            <RegistryValue Root="HKLM" Key="{key}" Type="string" Value="[INSTALLDIR]{program}" KeyPath="yes"/>')
    w(f'            <RegistryValue Root="HKLM" Key="{key}" Name="Path" Type="string" Value="[INSTALLDIR]"/>')
    w('          </Component>')
    components.append(cid)
# The uninstall entry's icon as "Apps & features" shows it: Windows
# Installer keeps the icon (ARPPRODUCTICON), wine's shows the entry's
# DisplayIcon. Its size comes from ARPSIZE above (wine's msiexec writes 0).
w(f'          <Component Id="cmp_arp" Guid="{guid("arp")}" Win64="yes">')
w('            <RegistryValue Root="HKLM" Key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ProductCode]"')
w('                           Name="DisplayIcon" Type="string" Value="[INSTALLDIR]SarvoGUI.exe,0" KeyPath="yes"/>')
w('          </Component>')
components.append("cmp_arp")
w('        </Directory>')
w('      </Directory>')
w('      <Directory Id="ProgramMenuFolder">')
w(f'        <Component Id="cmp_shortcut" Guid="{guid("shortcut")}" Win64="yes">')
w('          <Shortcut Id="shortcut_gui" Name="SarvoGUI" Description="Small shareable copies of Blu-ray disc folders"')
w('                    Target="[INSTALLDIR]SarvoGUI.exe" WorkingDirectory="INSTALLDIR" Icon="SarvoGUI.ico"/>')
w('          <RegistryValue Root="HKLM" Key="Software\\Sarvo" Name="StartMenuShortcut" Type="integer" Value="1" KeyPath="yes"/>')
w('        </Component>')
components.append("cmp_shortcut")
w('      </Directory>')
w('    </Directory>')
w('    <Feature Id="Complete" Title="Sarvo" Level="1">')
for cid in components:
    w(f'      <ComponentRef Id="{cid}"/>')
w('    </Feature>')
w('  </Product>')
w('</Wix>')
print("\n".join(out))
PY

mkdir -p "$(dirname "$output")"
rm -f "$output"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
(cd "$work" && wixl -a x64 -o "$output" sarvo.wxs)

# wixl dates the package by the clock and gives it a random package code; the
# summary information gets the source date and the code derived from the
# version instead, in place (same sizes: the compound file stays as it is).
python3 - "$output" "$SOURCE_DATE_EPOCH" "$(sed -n 's/.*<Package Id="\([^"]*\)".*/\1/p' "$wxs")" <<'PY'
import struct, sys

path, epoch, code = sys.argv[1], int(sys.argv[2]), "{" + sys.argv[3] + "}"
data = bytearray(open(path, "rb").read())
fmtid = bytes.fromhex("e0859ff2f94f6810ab9108002b27b3d9")
start = data.find(b"\xfe\xff\x00\x00")
while start != -1 and data[start + 28:start + 44] != fmtid:
    start = data.find(b"\xfe\xff\x00\x00", start + 1)
if start == -1:
    sys.exit("msi.sh: no summary information in " + path)
section = start + struct.unpack_from("<I", data, start + 44)[0]
size, count = struct.unpack_from("<II", data, section)
filetime = (epoch + 11644473600) * 10_000_000
done = set()
for i in range(count):
    pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
    at = section + offset
    kind = struct.unpack_from("<I", data, at)[0]
    if pid in (12, 13) and kind == 0x40:          # created, last saved: FILETIME
        struct.pack_into("<Q", data, at + 4, filetime)
        done.add(pid)
    elif pid == 9 and kind == 0x1E:               # revision number: the package code
        length = struct.unpack_from("<I", data, at + 4)[0]
        text = code.encode("ascii") + b"\0"
        if length != len(text):
            sys.exit("msi.sh: the package code has another length than wixl's")
        data[at + 8:at + 8 + length] = text
        done.add(pid)
if done != {9, 12, 13}:
    sys.exit("msi.sh: the summary information lacks a date or the package code")
open(path, "wb").write(data)
PY
