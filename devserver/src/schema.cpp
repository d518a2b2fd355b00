/*
 * Builds the SQLite tables and indexes the server works on, by running one block of SQL through
 * the Db it is given. The accounts table is the root: an account's rows point to it by account_id,
 * and messages point to jobs, so deleting an account cascades through its jobs to their messages.
 * The faults and settings tables stand apart with no such link. SQLite carries out these cascades
 * only on a connection with foreign key enforcement on, and the SQL here leaves that setting to
 * the connection.
 */
#include "schema.h"

#include "db.h"

// IF NOT EXISTS looks at the name alone, so a table that is already there keeps its old columns
// when its definition in this text changes. A new column therefore needs its own ALTER TABLE or a
// fresh database. An index can be replaced the way contacts_list is: drop the old name if present
// and create the new definition under another name, which costs nothing on later starts because
// both statements then find nothing to do.
void create_schema(Db& db)
{
    // Null carries meaning in several columns. A group with a null parent_id is a top group, and a
    // contact with null top_id and mid_id is in no group; deleting a group deletes its sub groups
    // but only clears the link in contacts, so the contacts stay. In jobs, a null reserv means no
    // reserved time and null split columns mean no split sending. A null messages.content means
    // the recipient's text comes from the job's own content.
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  userid TEXT NOT NULL UNIQUE,
  usercode TEXT NOT NULL UNIQUE,
  pw_hash TEXT NOT NULL,
  company TEXT NOT NULL,
  money INTEGER NOT NULL,
  pay_sms INTEGER NOT NULL,
  pay_lms INTEGER NOT NULL,
  pay_mms INTEGER NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  hp TEXT NOT NULL DEFAULT '',
  disabled INTEGER NOT NULL DEFAULT 0,
  regdate TEXT NOT NULL,
  lastlogin TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS dealerinfo (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE IF NOT EXISTS senders (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  UNIQUE (account_id, phone)
);
CREATE TABLE IF NOT EXISTS sessions (
  sid TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created INTEGER NOT NULL,
  last_seen INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS mymsgs (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS mymsgs_account ON mymsgs(account_id, id);
CREATE TABLE IF NOT EXISTS groups (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  parent_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,
  name TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS groups_account ON groups(account_id, parent_id);
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  top_id INTEGER REFERENCES groups(id) ON DELETE SET NULL,
  mid_id INTEGER REFERENCES groups(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  phone TEXT NOT NULL,
  memo1 TEXT NOT NULL DEFAULT '',
  memo2 TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS contacts_account ON contacts(account_id, top_id, mid_id);
CREATE INDEX IF NOT EXISTS contacts_phone ON contacts(account_id, phone);
-- Newest first without a sort: the whole book at scale 1000000 is one walk of an index that holds every
-- listed column, with no lookup of each row in the table.
DROP INDEX IF EXISTS contacts_list;
CREATE INDEX IF NOT EXISTS contacts_listed ON contacts(account_id, id, top_id, mid_id, name, phone, memo1, memo2);
CREATE TABLE IF NOT EXISTS denylist (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  created TEXT NOT NULL,
  PRIMARY KEY (account_id, phone)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS images (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  filename TEXT NOT NULL UNIQUE,
  original_name TEXT NOT NULL,
  size INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS jobs (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  msgtype INTEGER NOT NULL,
  sender TEXT NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  merged INTEGER NOT NULL,
  reserv TEXT,
  split_min INTEGER,
  split_man INTEGER,
  images TEXT NOT NULL,
  total INTEGER NOT NULL,
  sent INTEGER NOT NULL,
  samenumber INTEGER NOT NULL,
  notnumber INTEGER NOT NULL,
  denyphone INTEGER NOT NULL,
  other INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  user_agent TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS jobs_account ON jobs(account_id, id);
CREATE TABLE IF NOT EXISTS messages (
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  phone TEXT NOT NULL,
  name TEXT NOT NULL,
  content TEXT,
  status INTEGER NOT NULL,
  PRIMARY KEY (job_id, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  amount INTEGER NOT NULL,
  method TEXT NOT NULL,
  status TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS subusers (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  subid TEXT NOT NULL,
  name TEXT NOT NULL,
  phone TEXT NOT NULL,
  created TEXT NOT NULL,
  UNIQUE (account_id, subid)
);
CREATE TABLE IF NOT EXISTS faults (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  kind TEXT NOT NULL,
  ms INTEGER NOT NULL DEFAULT 0,
  userid TEXT NOT NULL DEFAULT '',
  usercode TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL");
}
