#!/usr/bin/python3
"""The anchor of the many-taxpayer import: the same files decoded with the
back-end fixture's DES codec and ElementTree, and the same rows written with
sqlite3, one transaction a file.

    import_anchor.py FOLDER DATABASE KEYHEX
"""
import os
import sqlite3
import sys
import uuid
from xml.etree import ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/fixtures/backend"))
from zarn_backend import des_decrypt_final_block  # noqa: E402


def main():
    folder, database, key = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
    db = sqlite3.connect(database, isolation_level=None)
    imported = 0
    for name in sorted(os.listdir(folder)):
        data = open(os.path.join(folder, name), "rb").read()
        try:
            root = ET.fromstring(data)
        except ET.ParseError:
            root = ET.fromstring(des_decrypt_final_block(data, key))
        tax = root.find("body/TAX")
        info, qysdsnd = tax.find("INFO"), tax.find("QYSDSND")
        login = tax.findtext("WSSW/LOGINNAME") or ""
        account = uuid.uuid4().hex.upper()
        db.execute("BEGIN")
        if db.execute("select count(*) from Account where TaxpayerID=?", (info.findtext("NSRSBH"),)).fetchone()[0]:
            db.execute("ROLLBACK")
            continue
        db.execute("insert into Account (ID, FullName, TaxpayerID, TaxpayerPWD, TaxpayerLoginName, AccountType) "
                   "values (?, ?, ?, '', ?, '0')", (account, info.findtext("NSRMC"), info.findtext("NSRSBH"), login))
        db.execute("insert into UserAccount (UserID, AccountID) values (1, ?)", (account,))
        for group, sub in ((info, "INFO"), (qysdsnd, "QYSDSND")):
            for item in group:
                updated = db.execute("update AccountProp set Value=? where AccountID=? and Category='TAX' and "
                                     "SubCategory=? and Name=?", (item.text or "", account, sub, item.tag)).rowcount
                if not updated:
                    db.execute("insert into AccountProp (AccountID, Category, SubCategory, Name, Value) values "
                               "(?, 'TAX', ?, ?, ?)", (account, sub, item.tag, item.text or ""))
        db.execute("COMMIT")
        imported += 1
    print(imported)


if __name__ == "__main__":
    main()
