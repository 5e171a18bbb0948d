'''A polkit authority that answers per subject

Like python-dbusmock's own polkitd template, but its answer depends on who asks: a unix-process
subject is authorized for an allowed action when its uid or its pid was allowed. It keeps every check
(pid, uid, flags), and can hold the answers for chosen uids until told, as polkit does while a person
types a password.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.PolicyKit1'
MAIN_OBJ = '/org/freedesktop/PolicyKit1/Authority'
MAIN_IFACE = 'org.freedesktop.PolicyKit1.Authority'
SYSTEM_BUS = True


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE,
                       dbus.Dictionary({
                           'BackendName': 'local',
                           'BackendVersion': '0.8.15',
                           'BackendFeatures': dbus.UInt32(1, variant_level=1),
                       }, signature='sv'))
    mock.actions = []
    mock.uids = []
    mock.pids = []
    mock.held_uids = []
    mock.held = []
    mock.checks = []


@dbus.service.method(MAIN_IFACE,
                     in_signature='(sa{sv})sa{ss}us',
                     out_signature='(bba{ss})',
                     async_callbacks=('ok_cb', '_err_cb'))
def CheckAuthorization(self, subject, action_id, _details, flags, _cancellation_id, ok_cb, _err_cb):
    kind, details = subject
    pid = int(details.get('pid', 0))
    uid = int(details.get('uid', -1))
    self.checks.append((dbus.UInt32(pid), dbus.Int32(uid), dbus.UInt32(flags)))
    allowed = (kind == 'unix-process' and action_id in self.actions and
               (uid in self.uids or pid in self.pids))
    answer = (allowed, False, dbus.Dictionary({}, signature='ss'))
    if uid in self.held_uids:
        self.held.append((ok_cb, answer))
    else:
        ok_cb(answer)


@dbus.service.method(MOCK_IFACE, in_signature='asauau', out_signature='')
def Allow(self, actions, uids, pids):
    '''Authorize these actions for subjects of these uids or pids, and no other'''
    self.actions = [str(a) for a in actions]
    self.uids = [int(u) for u in uids]
    self.pids = [int(p) for p in pids]


@dbus.service.method(MOCK_IFACE, in_signature='au', out_signature='')
def HoldAnswersFor(self, uids):
    '''Keep the answers to checks of these uids until ReleaseAnswers'''
    self.held_uids = [int(u) for u in uids]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def HeldAnswers(self):
    '''How many answers are held'''
    return dbus.UInt32(len(self.held))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ReleaseAnswers(self):
    '''Give the held answers'''
    held, self.held, self.held_uids = self.held, [], []
    for ok_cb, answer in held:
        ok_cb(answer)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uiu)')
def Checks(self):
    '''Every check so far: (pid, uid, flags)'''
    return dbus.Array(self.checks, signature='(uiu)')
