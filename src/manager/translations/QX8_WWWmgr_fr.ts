<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="23"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Gestionnaire du serveur « Quirolex WWW Search »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="27"/>
        <source>Catalogue copy: none</source>
        <translation>Copie du catalogue : aucune</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="35"/>
        <source>Catalogue copy: 1 title</source>
        <translation>Copie du catalogue : 1 titre</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="36"/>
        <source>Catalogue copy: %1 titles</source>
        <translation>Copie du catalogue : %1 titres</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>%1, fetching the whole catalogue: record %2 of about %3</source>
        <translation>%1, catalogue complet en cours de lecture : notice %2 sur environ %3</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="42"/>
        <source>%1, fetching the whole catalogue: record %2</source>
        <translation>%1, catalogue complet en cours de lecture : notice %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="43"/>
        <source>%1, whole catalogue as of %2</source>
        <translation>%1, catalogue complet au %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>%1, newest %2</source>
        <translation>%1, dernier vu le %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="57"/>
        <source>Plain HTTP (no certificate set)</source>
        <translation>HTTP simple (aucun certificat choisi)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="58"/>
        <source>HTTPS not used: a key file is set but no certificate file</source>
        <translation>HTTPS non utilisé : une clé est choisie, mais aucun certificat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>HTTPS not used: a certificate file is set but no key file</source>
        <translation>HTTPS non utilisé : un certificat est choisi, mais aucune clé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="60"/>
        <source>HTTPS with a certificate for %1, valid until %2</source>
        <translation>HTTPS avec un certificat pour %1, valable jusqu&apos;au %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="62"/>
        <source>HTTPS with a certificate for %1, valid until %2 (the key is readable by the service only)</source>
        <translation>HTTPS avec un certificat pour %1, valable jusqu&apos;au %2 (seul le service peut lire la clé)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="68"/>
        <source>HTTPS not used, the service will not start: %1</source>
        <translation>HTTPS non utilisé, le service ne démarrera pas : %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="84"/>
        <source>PEM files (*.pem *.crt *.key);;All files (*)</source>
        <translation>Fichiers PEM (*.pem *.crt *.key);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="101"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>Les réglages ne sont PAS valides<byte value="xd"/><byte value="xd"/>Corrigez-les avant d&apos;enregistrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="110"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés<byte value="xd"/><byte value="xd"/>et le service a redémarré</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="258"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Enregistrer les réglages et redémarrer le service</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="261"/>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="263"/>
        <source>Save the settings without restarting the service</source>
        <translation>Enregistrer les réglages sans redémarrer le service</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="277"/>
        <source>Quirolex Server ...</source>
        <translation>Serveur Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>Host</source>
        <translation>Hôte</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>(IP or DNS name)</source>
        <translation>(adresse IP ou nom DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="279"/>
        <source>IP or DNS name</source>
        <translation>Adresse IP ou nom DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>(Default 16001)</source>
        <translation>(16001 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="284"/>
        <source>Web Server ...</source>
        <translation>Serveur web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>Web Server Listening Port</source>
        <translation>Port d&apos;écoute du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>(Default 8181)</source>
        <translation>(8181 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="286"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Dossier « racine » du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="289"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Choisir le dossier utilisé comme « racine web »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="302"/>
        <source>HTTPS ...</source>
        <translation>HTTPS ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="328"/>
        <source>Web Search Parameters ...</source>
        <translation>Paramètres de la recherche web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>Max Results Returned</source>
        <translation>Nombre maximal de résultats</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>(Default 100)</source>
        <translation>(100 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="330"/>
        <source>Hide LOST resources</source>
        <translation>Masquer les documents PERDUS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="331"/>
        <source>Hide ORDERED resources</source>
        <translation>Masquer les documents COMMANDÉS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="336"/>
        <source>Searchable Collections</source>
        <translation>Fonds interrogés</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="367"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>Les dossiers sous %1 n&apos;ont PAS pu être créés<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="398"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être lus<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="467"/>
        <source>Select folder to monitor</source>
        <translation>Choisir le dossier</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="500"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être enregistrés<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="521"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service was not restarted: it keeps its present settings until it is restarted (&quot;Save and restart&quot;).</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés.<byte value="xd"/><byte value="xd"/>Le service n&apos;a pas été redémarré : il garde ses réglages actuels jusqu&apos;à son redémarrage (« Enregistrer et redémarrer »).</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="256"/>
        <source>Save and restart</source>
        <translation>Enregistrer et redémarrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="456"/>
        <source>not a whole number</source>
        <translation>pas un nombre entier</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="457"/>
        <source>must be from %1 to %2</source>
        <translation>doit être entre %1 et %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="308"/>
        <source>none: plain HTTP</source>
        <translation>aucun : HTTP simple</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Certificate</source>
        <translation>Certificat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Key</source>
        <translation>Clé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Choisir le fichier du certificat (PEM, chaîne complète)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>not installed</source>
        <translation>non installé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>stopped</source>
        <translation>arrêté</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>starting</source>
        <translation>démarrage en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>stopping</source>
        <translation>arrêt en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>running</source>
        <translation>en marche</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>resuming</source>
        <translation>reprise en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>pausing</source>
        <translation>mise en pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>paused</source>
        <translation>en pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="98"/>
        <source>Quirolex WWW Search: %1</source>
        <translation>Quirolex WWW Search : %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="122"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS été redémarré : vous n&apos;avez pas le droit de l&apos;arrêter ni de le démarrer.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Il garde les anciens réglages jusqu&apos;à son redémarrage. Demandez à quelqu&apos;un qui en a le droit (root) de le redémarrer, ou ouvrez cette fenêtre en tant que membre du groupe quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="129"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS pu être arrêté : il utilise encore les anciens réglages.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Redémarrez-le à la main (sudo systemctl restart QX8_WWWservice) et il utilisera les nouveaux réglages.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="134"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS redémarré : le catalogue est hors ligne.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Vérifiez le port web (un autre programme l&apos;utilise peut-être) et les fichiers HTTPS, puis cliquez de nouveau sur « Enregistrer et redémarrer ».</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Select the private key file (PEM)</source>
        <translation>Choisir le fichier de la clé privée (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="474"/>
        <source>Select the certificate file</source>
        <translation>Choisir le fichier du certificat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="481"/>
        <source>Select the key file</source>
        <translation>Choisir le fichier de la clé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="113"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés.<byte value="xd"/><byte value="xd"/>Le service n&apos;est pas installé sur cet ordinateur, il n&apos;a donc pas été redémarré. Installez le paquet quirolex-www (ou lancez QX8_WWW) et il utilisera les nouveaux réglages.</translation>
    </message>
</context>
</TS>
