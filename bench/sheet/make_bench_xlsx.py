#!/usr/bin/python3
"""Writes the workbook of sheet_bench: 100,000 rows x 10 columns of shared
strings, numbers, dates and booleans, deflated as a spreadsheet program
stores them.

    /usr/bin/python3 make_bench_xlsx.py FILE
"""
import sys
import zipfile

ROWS = 100000
NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def sheet():
    yield '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>' % NS
    for r in range(1, ROWS + 1):
        yield (
            '<row r="{r}"><c r="A{r}" t="s"><v>{a}</v></c><c r="B{r}" t="s"><v>{b}</v></c>'
            '<c r="C{r}"><v>{c}</v></c><c r="D{r}"><v>{d:.2f}</v></c><c r="E{r}"><v>{e}</v></c>'
            '<c r="F{r}" s="1"><v>{f}</v></c><c r="G{r}"><v>{g:.4f}</v></c><c r="H{r}"><v>{h}</v></c>'
            '<c r="I{r}" t="b"><v>{i}</v></c><c r="J{r}"><v>{j:.2f}</v></c></row>'
        ).format(r=r, a=1000 + r - 1, b=r % 1000, c=4 if r % 2 else 5, d=(r % 100000) * 1.01, e=r * 100,
                 f=45000 + r % 365, g=r / 7.0, h=r % 13, i=r % 2, j=-r * 0.5)
    yield "</sheetData></worksheet>"


def shared():
    yield '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">' % NS
    for i in range(1000):
        yield "<si><t>客户名称%d</t></si>" % i
    for i in range(ROWS):
        yield "<si><t>%d</t></si>" % (100000000 + i)
    yield "</sst>"


def main(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                   'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                   'ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="%sofficeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % REL)
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="批量" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, REL[:-1]))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/>'
                   '<Relationship Id="rId3" Type="%sstyles" Target="styles.xml"/></Relationships>' % (REL, REL, REL))
        z.writestr("xl/styles.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="%s"><cellXfs count="2">'
                   '<xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>' % NS)
        z.writestr("xl/sharedStrings.xml", "".join(shared()))
        z.writestr("xl/worksheets/sheet1.xml", "".join(sheet()))


if __name__ == "__main__":
    main(sys.argv[1])
